// Requests from outside that the run stop at once: Ctrl-C, the terminal
// closed, a polite kill.  While the setup file and its backup are being
// replaced such a request waits, so that a run is never cut off between the
// steps that keep the last backup; it then ends the process as it would have.
#pragma once

namespace tw {

class Interruptions {
  public:
    virtual ~Interruptions() = default;
    // From now on a request to stop waits.
    virtual void hold() = 0;
    // A request that came while held now ends the process, with the status
    // it would have had; without one the run goes on.
    virtual void letThrough() = 0;
};

}  // namespace tw
