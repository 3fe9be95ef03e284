# Writes demo_inputs.h: the demo's groom script and scene as C++ string constants, so that
# `kempt demo` needs nothing from the source tree. Run by the build with -DGROOM, -DSCENE, -DOUTPUT.
file(READ ${GROOM} groom)
file(READ ${SCENE} scene)
file(WRITE ${OUTPUT}.tmp
  "// Generated from docs/examples/demo-groom.txt and demo-scene.toml by the build.\n"
  "#pragma once\n"
  "namespace kempt::cli::demoInputs {\n"
  "inline constexpr const char groomScript[] = R\"kempt-demo(${groom})kempt-demo\";\n"
  "inline constexpr const char sceneFile[] = R\"kempt-demo(${scene})kempt-demo\";\n"
  "}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
