// Keeps every layer's library non-empty.
