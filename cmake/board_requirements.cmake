# Writes the board bundle's README: DOC with its requirements marker
# replaced by what PROGRAM needs of the board, read with READELF (the
# interpreter, the ABI, the NEEDED libraries and the newest version of each
# symbol version family), so that the README cannot drift from the program.
foreach(part h l d V A)
  execute_process(COMMAND ${READELF} -W -${part} ${PROGRAM} OUTPUT_VARIABLE elf_${part}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -${part} ${PROGRAM} failed: ${status}")
  endif()
endforeach()

string(REGEX MATCH "Requesting program interpreter: ([^]]+)]" _ "${elf_l}")
set(interpreter ${CMAKE_MATCH_1})
string(REGEX MATCH "Flags:[^\n]*0x[0-9a-f]+, ([^\n]+)" _ "${elf_h}")
set(abi ${CMAKE_MATCH_1})
string(REGEX MATCH "Tag_CPU_name: \"([^\"]+)\"" _ "${elf_A}")
set(cpu ${CMAKE_MATCH_1})
string(REGEX MATCH "Tag_FP_arch: ([^\n]+)" _ "${elf_A}")
set(fpu ${CMAKE_MATCH_1})
if(NOT interpreter OR NOT abi)
  message(FATAL_ERROR "${PROGRAM}: no interpreter or ABI flags in its ELF headers")
endif()

string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed_entries "${elf_d}")
set(needed)
foreach(entry ${needed_entries})
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" library "${entry}")
  list(APPEND needed "`${library}`")
endforeach()
list(JOIN needed ", " needed)

# "Name: GLIBC_2.34" entries of the version needs: the newest of each family.
string(REGEX MATCHALL "Name: [A-Z_]+_[0-9][0-9.]*" version_entries "${elf_V}")
set(families)
foreach(entry ${version_entries})
  string(REGEX REPLACE "Name: ([A-Z_]+)_([0-9][0-9.]*)" "\\1" family "${entry}")
  string(REGEX REPLACE "Name: ([A-Z_]+)_([0-9][0-9.]*)" "\\2" version "${entry}")
  if(NOT DEFINED newest_${family} OR version VERSION_GREATER newest_${family})
    set(newest_${family} ${version})
  endif()
  list(APPEND families ${family})
endforeach()
list(REMOVE_DUPLICATES families)
list(SORT families)
set(versions)
foreach(family ${families})
  list(APPEND versions "`${family}_${newest_${family}}`")
endforeach()
list(JOIN versions ", " versions)

set(requirements "- Program loader: `${interpreter}`
- ABI: 32-bit ARM, ${abi}; built for ARMv${cpu} with ${fpu}
- Shared libraries: ${needed}
- Newest symbol versions required: ${versions}")

file(READ ${DOC} text)
set(marker "<!-- requirements: filled in from C812A when the bundle is made -->")
string(FIND "${text}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOC} has no line \"${marker}\"")
endif()
string(REPLACE "${marker}" "${requirements}" text "${text}")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
