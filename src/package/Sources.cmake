# The registration procedure of the unit qzReg; the plain library carries it as well.
set(ZAN_REGISTER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Register.cpp)
