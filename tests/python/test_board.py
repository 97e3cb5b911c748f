"""The c812 module on the simulated board (the built C812A), and against fake
lines that misbehave: a serial device that never answers, one that is not
there."""
import os
import pty
import threading

import pytest

import c812

BOARD_PROGRAM = os.environ["C812A_BINARY"]
MODE_TABLE = os.environ["C812_MODE_TABLE"]


@pytest.fixture(scope="module")
def board(tmp_path_factory):
    return c812.Board(sim=True, board_program=BOARD_PROGRAM,
                      work_dir=tmp_path_factory.mktemp("board"))


# Values of each kind as Python gives them, and as get reports them back.
@pytest.mark.parametrize("name, value, channel, expected", [
    ("brightness-r", -10, 1, -10),
    ("brightness-r", 25, 0, 25),
    ("flip", True, 1, True),
    ("flip", "off", 1, False),
    ("flip", 1, 0, True),
])
def test_a_value_set_is_the_value_the_board_reports(board, name, value, channel, expected):
    board.set(name, value, channel=channel)
    assert board.get(name, channel=channel) == expected


def test_a_format_is_set_by_name_and_read_as_row_and_name(board):
    board.set("output-format", "1280x720p60", output=1)
    got = board.get("output-format", output=1)
    assert got["name"] == "1280x720p60"
    assert board.formats()[got["row"]]["name"] == "1280x720p60"


def test_a_choice_reads_back_by_name(board):
    layout = [s for s in c812.settings() if s["name"] == "layout"]
    assert "single" in layout[0]["choices"]
    board.set("layout", "single")
    assert board.get("layout") == "single"
    assert board.status()["layout"] == "single"


def test_status_is_the_document_c812ctl_writes(board):
    st = board.status()
    assert st["firmware"] == board.firmware_version()
    assert [c["channel"] for c in st["channels"]] == [0, 1]
    assert st["channels"][0]["format"] == "1920x1080p60"
    assert st["channels"][1]["format"] == "1280x720p60"
    assert [o["output"] for o in st["outputs"]] == [1, 2]


def test_formats_are_the_rows_of_the_mode_table(board):
    rows = board.formats()
    assert rows[0]["row"] == 0
    by_name = {r["name"]: r for r in rows}
    assert by_name["1920x1080p60"]["htotal"] == 2200
    assert by_name["1920x1080p60"]["rate"] == 60


# Refusals carry c812ctl's category and exit status.
@pytest.mark.parametrize("call, category, status", [
    (lambda b: b.set("brightness-r", 99999), "refused", 3),
    (lambda b: b.set("no-such-setting", 1), "refused", 3),
    (lambda b: b.get("brightness-r", channel=2), "refused", 3),
    (lambda b: b.set("brightness-r", [1]), "refused", 3),
    (lambda b: b.upload("table", "/nonexistent/table.csv"), "refused", 3),
    (lambda b: b.upload("firmware", MODE_TABLE), "refused", 3),
    (lambda b: b.read_register(0, 255, 2), "refused", 3),
    (lambda b: b.run("no-such-action"), "refused", 3),
    (lambda b: b.i2c_read("hdmi-rx1", 100000), "refused", 3),
    (lambda b: b.i2c_read("no-such-device", 0), "refused", 3),
])
def test_a_refused_call_says_why(board, call, category, status):
    with pytest.raises(c812.Error) as raised:
        call(board)
    assert raised.value.category == category
    assert raised.value.exit_status == status
    assert str(raised.value)


def test_an_action_returns_the_lines_the_board_printed(board):
    assert isinstance(board.run("recheck-input", channel=0), list)


def test_an_upload_reports_progress_and_installs(board, tmp_path):
    seen = []
    result = board.upload("table", MODE_TABLE, progress=lambda sent, total: seen.append((sent, total)))
    assert result["installed"] and not result["cancelled"]
    assert result["bytes"] == os.path.getsize(MODE_TABLE)
    assert seen[0][0] == 0 and seen[-1][0] == seen[-1][1]
    with open(board.work_dir / "ORVANTA_SigModeTBL.csv", "rb") as installed, \
            open(MODE_TABLE, "rb") as sent:
        assert installed.read() == sent.read()


def test_a_refused_upload_carries_the_boards_lines(board, tmp_path):
    garbage = tmp_path / "garbage.csv"
    garbage.write_text("no table here\n")
    with pytest.raises(c812.Error) as raised:
        board.upload("table", garbage)
    assert raised.value.category == "refused"
    assert "Format TBL error" in raised.value.board_lines


def test_an_exception_in_the_progress_callback_stops_the_upload(board):
    class Stop(Exception):
        pass

    def progress(sent, total):
        if sent > 0:
            raise Stop()

    with pytest.raises(Stop):
        board.upload("table", MODE_TABLE, progress=progress)
    # The board gave the upload up and answers again.
    assert board.get("brightness-r", channel=1) is not None


def test_cancel_before_the_first_block_sends_nothing(board):
    cancel = c812.Cancel()
    cancel.cancel()
    result = board.upload("table", MODE_TABLE, cancel=cancel)
    assert result["cancelled"] and not result["installed"]


def test_a_snapshot_writes_the_output_picture(board, tmp_path):
    files = board.snapshot(tmp_path / "out.png")
    assert os.fspath(tmp_path / "out.png") in [os.fspath(f) for f in files]
    assert (tmp_path / "out.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_observer_sees_the_boards_lines_and_may_not_call_back(board):
    lines = []
    board.observe_lines(lines.append)
    try:
        board.firmware_version()
        board.get("brightness-r")
        assert any(line.startswith(":FRVC06") for line in lines)

        def calls_back(line):
            board.firmware_version()

        board.observe_lines(calls_back)
        with pytest.raises(c812.Error) as raised:
            board.get("brightness-r")
        assert raised.value.category == "usage"
    finally:
        board.observe_lines(None)


def test_calls_from_threads_are_served_one_at_a_time(board):
    errors = []

    def worker(channel):
        try:
            for value in range(5):
                board.set("brightness-g", value, channel=channel)
                assert board.get("brightness-g", channel=channel) == value
        except Exception as e:  # reported below, in the test's own thread
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(c,)) for c in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_a_board_that_never_answers_is_no_reply():
    controller, device = pty.openpty()
    try:
        b = c812.Board(port=os.ttyname(device), timeout=0.2)
        with pytest.raises(c812.Error) as raised:
            b.firmware_version()
        assert raised.value.category == "no reply"
        assert raised.value.exit_status == 4
    finally:
        os.close(controller)
        os.close(device)


@pytest.mark.parametrize("kwargs, category", [
    ({}, "usage"),
    ({"port": "/dev/ttyUSB0", "sim": True}, "usage"),
    ({"port": "/dev/null", "baud": 1234}, "usage"),
    ({"port": "/nonexistent/ttyUSB9"}, "line"),
    ({"sim": True, "board_program": "/nonexistent/C812A"}, "line"),
])
def test_opening_a_board_that_cannot_be_opened(kwargs, category):
    with pytest.raises(c812.Error) as raised:
        c812.Board(**kwargs)
    assert raised.value.category == category


def test_a_port_one_board_holds_is_refused_to_a_second():
    controller, device = pty.openpty()
    try:
        first = c812.Board(port=os.ttyname(device), timeout=0.2)
        with pytest.raises(c812.Error) as raised:
            c812.Board(port=os.ttyname(device), timeout=0.2)
        assert raised.value.category == "line"
        del first
    finally:
        os.close(controller)
        os.close(device)
