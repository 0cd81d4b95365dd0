# Part of `cmake --install` (and of the package's staging install): writes the desktop entry with
# the installed program's full path and, installing for real, refreshes the desktop database of the
# folder it went into. With a bare name the entry opens nothing where the program's folder is not on
# PATH (~/.local/bin often is not), and the callback link then finds no handler.
#
# Set by the install rule: TAVRA_ENTRY_TEMPLATE, TAVRA_ENTRY_STAGED (a file in the build folder),
# TAVRA_PROGRAM_NAME, TAVRA_BINDIR and TAVRA_DATADIR (each relative to the prefix, or absolute).

foreach(folder BINDIR DATADIR)
  if(IS_ABSOLUTE "${TAVRA_${folder}}")
    set(installed_${folder} "${TAVRA_${folder}}")
  else()
    set(installed_${folder} "${CMAKE_INSTALL_PREFIX}/${TAVRA_${folder}}")
  endif()
endforeach()

set(program "${installed_BINDIR}/${TAVRA_PROGRAM_NAME}")
# A path with anything but these characters is quoted, as the desktop entry's Exec key wants it
# (and its backslash, doubled once more by the key's own escaping).
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(TAVRA_ENTRY_EXEC "${program}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\\\\\1" quoted "${program}")
  set(TAVRA_ENTRY_EXEC "\"${quoted}\"")
endif()
configure_file("${TAVRA_ENTRY_TEMPLATE}" "${TAVRA_ENTRY_STAGED}" @ONLY)

set(applications "${installed_DATADIR}/applications")
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${TAVRA_ENTRY_STAGED}")

# A package's staging install leaves this to the package manager's own triggers.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(TAVRA_UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(TAVRA_UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${TAVRA_UPDATE_DESKTOP_DATABASE}" -q "${applications}")
  endif()
endif()
