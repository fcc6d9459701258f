// The checker as a language server: an editor starts `weapon-file-check
// --lsp` and talks to it over standard input and output, in JSON-RPC
// messages each preceded by a Content-Length header.  The server shows the
// findings of each weapon file open in the editor as diagnostics, as the
// file is typed, and offers each mend as a quick fix.
#ifndef WEAPON_CHECK_LSP_H
#define WEAPON_CHECK_LSP_H

// Serves the editor until it says "exit" or closes standard input.  Returns
// the exit status: 0 when the editor asked the server to shut down first,
// as the protocol has it, 1 otherwise, and 1 when a reply cannot be
// written.
int run_language_server();

#endif
