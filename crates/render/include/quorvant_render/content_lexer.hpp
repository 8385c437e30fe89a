#pragma once
// The page rasteriser's content lexer, offered to the content tokenizer so that an edit cuts an
// inline image (ISO 32000-1 §8.9.7) exactly where the displayed page ends it.

namespace quorvant_content {
class ContentLexer;
}

namespace quorvant_render {

// Reads the first instruction of content bytes the way the rasteriser's interpreter does. A
// static object; any thread may use it.
const quorvant_content::ContentLexer& rasteriser_content_lexer();

// Makes the content tokenizer ask the rasteriser where inline images end. Call at start-up,
// before any thread tokenizes content; later calls change nothing. Parsing a document for
// rendering calls it too, so that a program that renders never tokenizes without it.
void install_content_lexer();

} // namespace quorvant_render
