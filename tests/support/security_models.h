#pragma once
// The model files of the synthetic monitor, vehicle, camera and autogun (assets_synth/synth_security.h), in
// the PC layout the loader reads.
#include <string>

namespace synth {

std::string synthMonitorModelFile();
std::string synthVehicleModelFile();
std::string synthCameraModelFile();
std::string synthAutogunModelFile();

} // namespace synth
