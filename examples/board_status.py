#!/usr/bin/python3
"""A host script on the c812 module: sets a setting, reads it back, prints the
board's status and uploads a mode table with a progress line.

    board_status.py --port /dev/ttyUSB0 [TABLE.csv]
    board_status.py --sim PATH/TO/C812A [TABLE.csv]
"""
import sys

import c812


def main(argv):
    if len(argv) < 3 or argv[1] not in ("--port", "--sim"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if argv[1] == "--port":
            board = c812.Board(port=argv[2])
        else:
            board = c812.Board(sim=True, board_program=argv[2])
        board.set("brightness-r", -10, channel=1)
        print("brightness-r on channel 1:", board.get("brightness-r", channel=1))
        status = board.status()
        print("firmware", status["firmware"], "layout", status["layout"])
        for channel in status["channels"]:
            print("channel", channel["channel"], channel["format"] or "no signal")
        if len(argv) > 3:
            def progress(sent, total):
                print(f"\rupload: {100 * sent // total:3d}%", end="", file=sys.stderr)

            result = board.upload("table", argv[3], progress=progress)
            print(f"\n{argv[3]}: {result['bytes']} bytes installed")
    except c812.Error as e:
        print(f"board_status.py: {e} ({e.category})", file=sys.stderr)
        for line in e.board_lines:
            print("  board:", line, file=sys.stderr)
        return e.exit_status
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
