# Every deliverable carries the project's version as its file version, in a section the layer reads
# from the file (platform/FileVersion.h).
set(HALVOMEND_FILE_VERSION ${PROJECT_VERSION})
set(HALVOMEND_FILE_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/FileVersionSection.cpp)
configure_file(${CMAKE_SOURCE_DIR}/platform/FileVersionSection.cpp.in ${HALVOMEND_FILE_VERSION_SOURCE} @ONLY)

function(halvomend_file_version target)
  target_sources(${target} PRIVATE ${HALVOMEND_FILE_VERSION_SOURCE})
endfunction()
