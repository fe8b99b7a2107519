# A large report is written out by a thread of its own while the next part is made.
find_package(Threads REQUIRED)
target_link_libraries(vex_reports PUBLIC Threads::Threads)
