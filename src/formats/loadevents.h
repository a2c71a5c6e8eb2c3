// The event, origin and pick rows the loader of traces makes, finds and
// deletes for a trace: its event and preferred origin from the
// header's event fields, an arrival (and an assoc) for each pick field.
#pragma once

#include "formats/loadpass.h"

namespace keb {
namespace loading {

// The tree's event of the header's own id (NEVID), when it is the header's
// event: an event of that id under another name is another's, whose id
// may be one the loader gave it.
eventList* header_event(DBlist tree, const KEBheader* h);
// The trace's event and origin rows, made, found again or moved so that
// they agree with its header (originTime -12345 when it has none): the
// origin the trace's picks associate with, or null.
originList* event_steps(DBlist tree, const KEBheader* h, wfdiscList* we, double originTime, int trust);
// The trace's arrival for each pick field of its header (with an assoc
// to origin o when there is one), made, changed or deleted, each under
// the station and channel of its waveform.
void pick_steps(DBlist tree, const KEBheader* h, double ref, wfdiscList* we, originList* o);

}  // namespace loading
}  // namespace keb
