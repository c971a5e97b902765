// The transport-layer type of one producer file, set by the build.
namespace simcam {
extern const char *const kTlType;
const char *const kTlType = SIMCAM_TL_TYPE;
} // namespace simcam
