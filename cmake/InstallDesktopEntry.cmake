# Writes and installs share/applications/ondrel.desktop at install time, with the
# executable's installed path in Exec. Run by install(SCRIPT) after
# resources/CMakeLists.txt has set the ONDREL_* variables it reads.
set(ONDREL_DESKTOP_TRYEXEC "${CMAKE_INSTALL_PREFIX}/${ONDREL_INSTALL_BINDIR}/ondrel")

# Exec takes the path as one quoted argument: inside the quotes ", `, $ and \ are
# escaped with a backslash, a literal % is doubled, and then the value as a whole
# has its backslashes escaped once more, as every string value of an entry does.
set(quoted "${ONDREL_DESKTOP_TRYEXEC}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(ONDREL_DESKTOP_EXEC "\"${quoted}\"")
string(REPLACE "\\" "\\\\" ONDREL_DESKTOP_TRYEXEC "${ONDREL_DESKTOP_TRYEXEC}")

configure_file("${ONDREL_DESKTOP_TEMPLATE}" "${ONDREL_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL "${ONDREL_DESKTOP_OUTPUT}"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/${ONDREL_INSTALL_DATADIR}/applications")
