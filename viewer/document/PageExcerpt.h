// One page of a document as qpdf can read it without the rest of the file.
// qpdf reads a whole cross-reference and the whole catalog before it gives
// any page: on a form of 100,000 fields that alone takes several times as
// long as drawing the page. An excerpt is a tail read after the file's own
// bytes (TailedInputSource) holding a catalog and a page tree of that one
// page, and a cross-reference that names only the objects a page copy
// reads: the page with what it inherits, its annotations and their fields up
// the tree, the form's looks entries, and every object those reach short of
// another page. qpdf then reads those objects where they lie in the file.
//
// Only a file that reads plainly is excerpted: an intact cross-reference
// (tables or streams, without a hybrid's second one), no encryption, and a
// page tree that holds as many pages as its /Count says, each once, as the
// engine numbers them. Anything else is left to qpdf's reading of the whole
// file, which repairs and numbers pages as the engine does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CPageExcerpts {
 public:
  // The size bytes at data stay in place while this lives; nothing is read
  // before the first excerpt is asked.
  CPageExcerpts(const unsigned char* data, std::size_t size);
  ~CPageExcerpts();
  CPageExcerpts(const CPageExcerpts&) = delete;
  CPageExcerpts& operator=(const CPageExcerpts&) = delete;

  // The tail that makes the file a document of page index alone (of the
  // pageCount pages the engine counts); nullopt where the file or the page
  // does not read plainly.
  std::optional<std::string> Tail(int index, int pageCount);

  // The pages of a file that reads plainly with a form, as Tail wants them
  // counted (the document is read for it); nullopt for any other file.
  std::optional<int> FormPageCount();

  // False once the file is known not to read plainly: no page of it will be
  // excerpted.
  bool Plain() const { return !m_unplain; }
  // Whether the file names an encryption dictionary (known once an excerpt
  // was asked).
  bool Encrypted() const { return m_encrypted; }

  // The file's objects as its cross-reference places them.
  class Reader;

 private:
  // Reads the document once; false when it does not read plainly.
  bool Read();
  bool ReadDocument();

  const unsigned char* m_data;
  std::size_t m_size;
  std::unique_ptr<Reader> m_reader;
  bool m_read = false;
  bool m_unplain = false;
  bool m_encrypted = false;
};
