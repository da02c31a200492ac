# mold links when the compiler can use it: the programs link every library with its debug info,
# which the default linker reads in one thread; mold reads it in parallel and links the game in
# a third of the processor time and a small part of the wall time. (lld cannot take the options
# the core library's users link with.)
include(CheckLinkerFlag)
option(VE_MOLD "Link with mold when it is installed" ON)
if(VE_MOLD)
  check_linker_flag(CXX "-fuse-ld=mold" VE_HAVE_MOLD)
  if(VE_HAVE_MOLD)
    # Each segment starts on a page of its own. Otherwise this mold can start the read-only-after-
    # relocation part at the thread-local block, inside a page that nothing maps, and the loader
    # then refuses the program ("cannot apply additional memory protection after relocation"),
    # depending only on where the code's size happens to end.
    add_link_options("-fuse-ld=mold" "LINKER:-z,separate-loadable-segments")
  endif()
endif()
