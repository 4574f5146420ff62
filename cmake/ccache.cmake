# Every tree compiles through ccache when it is installed, so a rebuild, a
# second build tree or a second clone takes its unchanged objects from the
# cache. ./run sets CCACHE_BASEDIR to the checkout and CCACHE_NOHASHDIR, so
# the hash holds paths relative to the checkout and a clone in another
# folder hits too. EC_CCACHE=OFF (or a launcher given on the command line)
# leaves it out.
option(EC_CCACHE "Compile through ccache when it is installed" ON)
if(EC_CCACHE)
  find_program(EC_CCACHE_PROGRAM ccache)
  if(EC_CCACHE_PROGRAM)
    foreach(lang C CXX)
      if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
        set(CMAKE_${lang}_COMPILER_LAUNCHER "${EC_CCACHE_PROGRAM}")
      endif()
    endforeach()
  endif()
endif()
