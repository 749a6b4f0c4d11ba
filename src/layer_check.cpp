// Empty on purpose: zen_layer_check (src/CMakeLists.txt) consists of the whole
// search and extraction libraries and checks that they link on their own.
