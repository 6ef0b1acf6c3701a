# The front end: esbuild bundles frontend/ into build/dist, and the embedding step turns dist/ into a C++
# table of Brotli-compressed files. Any change under frontend/ reruns both.
find_program(KELO_NODE node REQUIRED)

file(GLOB_RECURSE KELO_FRONTEND_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*)
set(KELO_FRONTEND_DIST ${CMAKE_BINARY_DIR}/dist)
set(KELO_FRONTEND_TABLE ${CMAKE_BINARY_DIR}/generated/embedded_frontend.cpp)

add_custom_command(
  OUTPUT ${KELO_FRONTEND_TABLE}
  COMMAND ${KELO_NODE} ${CMAKE_SOURCE_DIR}/frontend/build.mjs --outdir ${KELO_FRONTEND_DIST}
          --cpp ${KELO_FRONTEND_TABLE}
  DEPENDS ${KELO_FRONTEND_INPUTS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Bundling and embedding the front end"
  VERBATIM)
add_custom_target(kelo_frontend DEPENDS ${KELO_FRONTEND_TABLE})

set(KELO_GENERATED_SOURCES ${KELO_FRONTEND_TABLE})
