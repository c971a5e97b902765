# Writes a C++ source holding the GenICam documents and fragments, in the order
# given: cmake -DOUTPUT=<file.cpp> -DINPUT_DIR=<dir> -DFILES=<a.xml,b.xml,...> -P embed_xml.cmake
string(REPLACE "," ";" files "${FILES}")
set(body "// Generated from simcam/xml by embed_xml.cmake; do not edit.\n#include \"xmlresources.h\"\n\nnamespace simcam {\n\nconst EmbeddedXml kEmbeddedXml[] = {\n")
set(count 0)
foreach(name IN LISTS files)
    file(READ "${INPUT_DIR}/${name}" content)
    string(APPEND body "    {\"${name}\", R\"simcamxml(${content})simcamxml\"},\n")
    math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "};\n\nconst size_t kEmbeddedXmlCount = ${count};\n\n} // namespace simcam\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
