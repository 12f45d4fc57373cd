#pragma once
// The string layer's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   Dc::strings           dc.h             the run: the translation-table stack, the
//                                          new strings queued with their numbers and
//                                          next_strref; an object the driver's run
//                                          owns (Main::run::strings) and hands down,
//                                          the installer's patch engine holding it
//                                          for every TP2 file (Tp::engine_state::
//                                          strings); no reset, each run makes its own
//   Dc::text_target       dc.h             one parse: what the texts it reads resolve
//                                          against (the run's strings and a game, or
//                                          nothing) and the recording its literal
//                                          texts go to (or none), a parameter of each
//                                          parse entry, as Bafparser::unresolved_text is
//   Dlg::recording        local_strings.h  one --traify or --forceify parse: the ~texts~
//                                          it reads, newest first; a local of the tool
//                                          (tools/tra_tools.cpp), handed to the parse in
//                                          its text target; no reset, each parse that
//                                          records makes its own

namespace Dc {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Dc
