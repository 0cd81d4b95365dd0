# Installs the locked npm packages unless node_modules already holds exactly this lock file's
# packages (several build trees share one node_modules).
#   cmake -DNPM=npm -DWEB_DIR=dir -P npm_ci.cmake
set(marker "${WEB_DIR}/node_modules/.tavra-installed-lock.json")
if(EXISTS "${marker}")
  file(SHA256 "${marker}" installed)
  file(SHA256 "${WEB_DIR}/package-lock.json" wanted)
  if(installed STREQUAL wanted)
    return()
  endif()
endif()
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund
  WORKING_DIRECTORY "${WEB_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
endif()
file(COPY_FILE "${WEB_DIR}/package-lock.json" "${marker}")
