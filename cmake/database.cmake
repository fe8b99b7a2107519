# Loading a long list reads its names and releases its record file on a few
# threads of their own while the sort runs.
find_package(Threads REQUIRED)
target_link_libraries(vex_database PUBLIC Threads::Threads)
