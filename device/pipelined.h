#pragma once
// What comes next in a run of independent items sent pipelined over one link (docs/protocol.md,
// "Pipelined requests"): the callers of FramedLink::pipeline, TDeviceConnection and
// TNorviControl say it item by item.

enum class NextItem {
    Send, // the item just filled in goes out
    Wait, // every item sent so far is answered first, then this is asked again; never asked
          // for with nothing in flight
    End,  // there are no more items
};
