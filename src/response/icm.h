// Instrument correction settings.
#pragma once

namespace keb {

void iniicm();

}  // namespace keb
