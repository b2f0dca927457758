# A cross build runs its generators (the asset generator, the icon maker) on
# the build machine, not on the target: they come from a native build of this
# project, either one named by KZ_HOST_BUILD_DIR or one made here, in
# host-tools/, as part of the build.
#
# Sets KZ_ASSET_GENERATOR and KZ_ICON_MAKER to the programs, and
# KZ_HOST_TOOLS_TARGET to the target that makes them.
set(KZ_HOST_BUILD_DIR "" CACHE PATH "A native build of this project whose generators a cross build runs (empty: make one)")
if(KZ_HOST_BUILD_DIR)
  # Used as it is: that build keeps its generators up to date itself.
  get_filename_component(KZ_HOST_DIR "${KZ_HOST_BUILD_DIR}" ABSOLUTE)
  foreach(tool tools/korvozap-assets dist/korvozap-icon)
    if(NOT EXISTS ${KZ_HOST_DIR}/${tool})
      message(FATAL_ERROR "KZ_HOST_BUILD_DIR: ${KZ_HOST_DIR}/${tool} is not built")
    endif()
  endforeach()
  add_custom_target(kz_host_tools)
else()
  include(ExternalProject)
  set(KZ_HOST_DIR ${CMAKE_BINARY_DIR}/host-tools)
  # A fresh environment: none of the target's pkg-config settings.
  ExternalProject_Add(kz_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${KZ_HOST_DIR}
    CMAKE_COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_SYSROOT_DIR ${CMAKE_COMMAND}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKZ_PLATFORM=desktop -DKZ_BUILD_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${KZ_HOST_DIR} --target korvozap-assets korvozap-icon
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${KZ_HOST_DIR}/tools/korvozap-assets ${KZ_HOST_DIR}/dist/korvozap-icon)
endif()
set(KZ_ASSET_GENERATOR ${KZ_HOST_DIR}/tools/korvozap-assets)
set(KZ_ICON_MAKER ${KZ_HOST_DIR}/dist/korvozap-icon)
set(KZ_HOST_TOOLS_TARGET kz_host_tools)
