# vexreport shows the project's version.
target_compile_definitions(vexreport PRIVATE VEX_VERSION="${PROJECT_VERSION}")
