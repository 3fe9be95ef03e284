# kempt_add_plugin(NAME CORE)
# Builds NAME.p in build/plugins from the static core library CORE. The file exports
# one symbol, _mod_descrip; everything else stays hidden (see plugin.map).
function(kempt_add_plugin name core)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE ${core})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".p"
    LIBRARY_OUTPUT_DIRECTORY ${KEMPT_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin.map
    -Wl,--exclude-libs,ALL)
  if(NOT KEMPT_SANITIZE)
    # Sanitizer runtimes live in the executable, so only a plain build can insist on this.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/plugin.map)
endfunction()

# The static core a plug-in file is made from; unit tests link the same library. A core sees
# the host interface, the shared math and fiber records, and the support layer pluginkit.
function(kempt_add_plugin_core name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kempt_host kempt_math kempt_fiber kempt_pluginkit)
endfunction()
