// Compiled against one library with one header that library must not reach; the
// build has to stop at this line.
#include LAYOUT_PROBE_HEADER
