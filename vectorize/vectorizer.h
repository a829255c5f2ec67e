// The vectoriser's stages after tracing as the vector database runs them
// (CQZVdb::Vectorize over IVdbVectorizer): the corner search and the vector
// creation of corners.h, and the set's layer rules.
#pragma once

// Registers the vectoriser with the vector database, once at start-up.
void RegisterVdbVectorizer();
