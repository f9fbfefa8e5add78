// The keys as the kitty keyboard protocol reports them, where the terminal was asked for it:
// `CSI code[:shifted[:base]] ; modifiers[:event] ; text u` and the protocol's forms of the
// legacy keys, with their makes and breaks, which go through the chord rule so that a lone
// Shift, Ctrl or Alt is a press as it comes up.
#pragma once

#include <vector>

#include "display/chord.h"
#include "display/frontends/terminal/key_sequence.h"

namespace display::terminal::input {

// A key report, CSI ... u.
void ReadKittyKey(const Parameters& p, Sequence& seq);
// Whether a CSI sequence is the protocol's form of a legacy key (modifiers or an event type
// with a tilde or letter final), whose modifiers carry kitty's own bits (Super 8, Meta 32).
bool IsKittyLegacyForm(const Parameters& p, char final);
// That form, `CSI n ; modifiers[:event] ~` or `CSI 1 ; modifiers[:event] {A B C D E F H P Q S}`:
// repeats are presses, releases nothing.
void ReadKittyLegacy(const Parameters& p, char final, Sequence& seq);

// Emits a key through the chord rule: a kitty report's modifier going down is no press yet, and
// alone it is one as it comes up; without the protocol's event types no release comes, so a
// modifier is no press at all, as on a terminal without the protocol.
void EmitKey(const Sequence& seq, ChordRule& chord, bool event_types, std::vector<KeyEvent>& out);

}  // namespace display::terminal::input
