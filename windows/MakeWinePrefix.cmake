# Makes the wine prefix WINEPREFIX once; a prefix already made is kept.
# cmake -DWINEPREFIX=<folder> -P MakeWinePrefix.cmake
set(stamp ${WINEPREFIX}/.saverestore-ready)
if(EXISTS ${stamp})
  return()
endif()

find_program(WINEBOOT wineboot REQUIRED)
find_program(WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
# A prefix left half made by an earlier run is made again from nothing.
file(REMOVE_RECURSE ${WINEPREFIX})
set(ENV{WINEPREFIX} ${WINEPREFIX})
execute_process(COMMAND ${WINEBOOT} --init RESULT_VARIABLE booted)
# wineboot returns before the registry is written to the prefix.
execute_process(COMMAND ${WINESERVER} --wait)
if(NOT booted EQUAL 0 OR NOT EXISTS ${WINEPREFIX}/system.reg)
  message(FATAL_ERROR "wineboot could not make the wine prefix ${WINEPREFIX}")
endif()
file(TOUCH ${stamp})
