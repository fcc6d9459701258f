# Converts each example with the console tool in a scratch folder, to the
# text form and back, and compares what it writes with the bytes kept in
# web/tests/expected/, which the WebAssembly module's tests expect of the
# module.  Run by CTest in a Linux build, with TOOL the command that runs
# the tool (a cross build's starts with its emulator):
#   cmake -DTOOL=... -DSOURCE_DIR=... -DSCRATCH=... -P expected_bytes.cmake
# The weapon files among the examples, not the folders of other examples.
file(GLOB examples LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}/examples ${SOURCE_DIR}/examples/*)
foreach(example IN LISTS examples)
  file(REMOVE_RECURSE ${SCRATCH})
  file(MAKE_DIRECTORY ${SCRATCH})
  file(COPY ${SOURCE_DIR}/examples/${example} DESTINATION ${SCRATCH})
  foreach(source ${example} ${example}.txt)
    execute_process(COMMAND ${TOOL} ${SCRATCH}/${source} INPUT_FILE /dev/null OUTPUT_QUIET
      RESULT_VARIABLE status)
    if(source STREQUAL example)
      set(target ${example}.txt)
    else()
      set(target ${example})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${target}
      ${SOURCE_DIR}/web/tests/expected/${target} RESULT_VARIABLE differs)
    if(NOT status EQUAL 0 OR differs)
      message(FATAL_ERROR "The tool does not write web/tests/expected/${target} from ${source}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
