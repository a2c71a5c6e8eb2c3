// External commands loaded from user libraries.
#pragma once

namespace keb {

struct CmExtcom {
    int nfiles;  // number of loaded external-command libraries
};
extern CmExtcom cmextcom;

}  // namespace keb
