#pragma once
// The model files of the synthetic monitor and vehicle (assets_synth/synth_security.h), in the
// PC layout the loader reads.
#include <string>

namespace synth {

std::string synthMonitorModelFile();
std::string synthVehicleModelFile();

} // namespace synth
