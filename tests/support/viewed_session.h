#pragma once

#include "display/view_state.h"
#include "workset/tracking_session.h"

namespace velkor::testing {

// A session with the view the window keeps beside it, as the display and set-up tests drive both.
struct ViewedSession : TrackingSession {
    ViewState view;
};

}  // namespace velkor::testing
