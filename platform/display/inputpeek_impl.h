// Whether pointer input of the message range (first..last; 0..0 all) waits
// with the toolkit's display connection; the message's kind in message.
#pragma once

bool DisplayInputWaiting(unsigned first, unsigned last, unsigned* message);
