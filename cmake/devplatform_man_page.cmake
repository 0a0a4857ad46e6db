# Writes OUTPUT (gzipped -9n) as the man page of tavori-devplatform: its own --help, with the
# catalog path that the installed program names in place of the build tree's.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()
string(REPLACE "${BUILD_CATALOG}" "${INSTALLED_CATALOG}" help "${help}")
# Roff reads a backslash as an escape and a leading dot or quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
file(WRITE ${OUTPUT_DIR}/tavori-devplatform.1
".TH TAVORI-DEVPLATFORM 1 \"\" \"tavori-devplatform ${VERSION}\" \"User Commands\"
.SH NAME
tavori-devplatform \\- a local stand-in for the Tavori platform's request service
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
.BR tavori-cli (1)
")
execute_process(COMMAND gzip -9nf ${OUTPUT_DIR}/tavori-devplatform.1 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed: ${status}")
endif()
