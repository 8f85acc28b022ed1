// Metadata the delivered game code is supplemented with: kept by name, never loaded as code.
extern "C" const char SampleGameMetadata[] = "SampleGame metadata 1";
