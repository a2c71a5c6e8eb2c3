// Start-up: every module brought to its start state in a fixed order.
#pragma once

namespace keb {

void initkeb();
void initblkdata();
void initcommon();
void gkeb(int argc, char** argv);
void xabout();

}  // namespace keb
