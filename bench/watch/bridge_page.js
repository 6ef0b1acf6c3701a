// Nothing but the page bridge: no view asks for folders of its own, so the folders watched are the
// benchmark's alone.
