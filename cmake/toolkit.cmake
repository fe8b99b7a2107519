# The dialog runner opens the help viewer and sets its pointer shape, and the
# viewers are drawn with the toolkit: the two static libraries need each other.
target_link_libraries(vex_toolkit PUBLIC vex_viewers)
