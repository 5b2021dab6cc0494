# The program and its libraries sit side by side, the plug-ins in plugin/ beside them, in the
# build tree exactly as installed; everything finds its neighbours through $ORIGIN.
set(HALVOMEND_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(HALVOMEND_PLUGIN_DIR ${HALVOMEND_BIN_DIR}/plugin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${HALVOMEND_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${HALVOMEND_BIN_DIR})
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# A run-time loaded plug-in module: built into plugin/, finds the libraries one folder up.
function(halvomend_plugin target)
  halvomend_file_version(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${HALVOMEND_PLUGIN_DIR}
    BUILD_RPATH "$ORIGIN/.."
    INSTALL_RPATH "$ORIGIN/..")
endfunction()
