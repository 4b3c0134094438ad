# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS, with CPACK_PACKAGE_FILES).
# cpack 3.25 writes the debug-symbols package's md5sums with the build folder's absolute paths
# (dpkg --verify and debsums then miss every file) and leaves the .debug files executable. The
# .ddeb is made again as debhelper makes one: its files 0644 and summed by their paths in the
# package, its documents folder a link to the main package's (copyright, changelog), and the
# main package named as its source, so lintian sees the two as one build.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(root ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-root)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND ${CPACK_SELVANO_DPKG_DEB} --raw-extract ${package} ${root}
                  COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/lib/debug/*)
  list(SORT debug_files)
  set(sums "")
  foreach(debug_file ${debug_files})
    file(CHMOD ${root}/${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${root}/${debug_file} sum)
    string(APPEND sums "${sum}  ${debug_file}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")

  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym
       SYMBOLIC)

  file(READ ${root}/DEBIAN/control control)
  if(NOT control MATCHES "\nSource:")
    string(REGEX REPLACE "(^|\n)(Package: [^\n]*\n)" "\\1\\2Source: ${CPACK_PACKAGE_NAME}\n"
                         control "${control}")
    file(WRITE ${root}/DEBIAN/control "${control}")
  endif()

  execute_process(COMMAND ${CPACK_SELVANO_DPKG_DEB} --root-owner-group --build ${root} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
