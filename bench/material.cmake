# Material::SetFloat by id over 64 properties of one material, against the same floats written
# into a plain std::vector<float>.
orvane_bench(material SOURCES ${CMAKE_CURRENT_LIST_DIR}/material_bench.cpp DEPS Platform)
