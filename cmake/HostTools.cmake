# A cross build runs two of its tools on the build machine: gencat compiles the catalogs and
# cli_runner starts the programs under test (through an emulator). GENCAT_EXECUTABLE and
# CLI_RUNNER_EXECUTABLE may name ready ones; otherwise they are built here from the same
# sources with the build machine's compiler.
set(GENCAT_EXECUTABLE "" CACHE FILEPATH "gencat for the build machine (empty: built here)")
set(CLI_RUNNER_EXECUTABLE "" CACHE FILEPATH "cli_runner for the build machine (empty: built here)")

set(HOST_TOOLS_TARGET)
if(NOT GENCAT_EXECUTABLE OR NOT CLI_RUNNER_EXECUTABLE)
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DZEQ_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DZEQ_PACKAGE=${PROJECT_NAME}
               -DZEQ_VERSION=${PROJECT_VERSION} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${host_dir}/gencat/gencat ${host_dir}/cli_runner
    BUILD_ALWAYS ON)
  set(HOST_TOOLS_TARGET host_tools)
endif()
set(HOST_GENCAT ${GENCAT_EXECUTABLE})
if(NOT HOST_GENCAT)
  set(HOST_GENCAT ${host_dir}/gencat/gencat)
endif()
set(HOST_CLI_RUNNER ${CLI_RUNNER_EXECUTABLE})
if(NOT HOST_CLI_RUNNER)
  set(HOST_CLI_RUNNER ${host_dir}/cli_runner)
endif()
