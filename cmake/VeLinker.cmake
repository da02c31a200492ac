# mold links when the compiler can use it: the programs link every library with its debug info,
# which the default linker reads in one thread; mold reads it in parallel and links the game in
# a third of the processor time and a small part of the wall time. (lld cannot take the options
# the core library's users link with.)
include(CheckLinkerFlag)
option(VE_MOLD "Link with mold when it is installed" ON)
if(VE_MOLD)
  check_linker_flag(CXX "-fuse-ld=mold" VE_HAVE_MOLD)
  if(VE_HAVE_MOLD)
    add_link_options("-fuse-ld=mold")
  endif()
endif()
