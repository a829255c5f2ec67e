// Carrier of the precompiled base headers for the libraries.
