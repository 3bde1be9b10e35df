# Runs lupdate over the window's sources into a copy of the English .ts and fails when a text of
# the window has no English there (a new or changed text), or when the .ts keeps one the code no
# longer has. The .ts in the repository is left as it is.
#
#   cmake -DLUPDATE=… -DTS_FILE=… -DSOURCE_LIST=… -DWORK_DIR=… -DOPTIONS=… -P check-translations.cmake
foreach(variable LUPDATE TS_FILE SOURCE_LIST WORK_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check-translations: ${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(ts_name "${TS_FILE}" NAME)
set(copy "${WORK_DIR}/${ts_name}")
file(COPY_FILE "${TS_FILE}" "${copy}")
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND "${LUPDATE}" -silent ${options} "@${SOURCE_LIST}" -ts "${copy}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${status}): ${errors}")
endif()

file(READ "${copy}" updated)
string(REGEX MATCHALL "<source>[^<]*</source>[ \r\n]*<translation type=\"(unfinished|vanished|obsolete)\""
    faults "${updated}")
string(REGEX MATCHALL "<source>[^<]*</source>[ \r\n]*<translation></translation>" empty "${updated}")
list(APPEND faults ${empty})
if(faults)
    list(LENGTH faults count)
    set(listed "")
    foreach(fault IN LISTS faults)
        string(REGEX REPLACE "^<source>([^<]*)</source>[ \r\n]*<translation( type=\"([a-z]+)\")?.*$"
            "  \\1 (\\3)" line "${fault}")
        string(APPEND listed "${line}\n")
    endforeach()
    message(FATAL_ERROR "${count} text(s) of the window lack their English or are no longer in "
        "the code; run `cmake --build --preset release --target update_translations` and "
        "translate them in ${TS_FILE}:\n${listed}")
endif()
message(STATUS "every window text has its English in ${ts_name}")
