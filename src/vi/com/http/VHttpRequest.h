// HTTP/1.1 requests that stream themselves as bytes: the header block, then (for a POST) the
// urlencoded or multipart body, produced on demand. Text goes out as code page 0.
#pragma once

#include <string>
#include <vector>

#include "vi/vos/vbase/VMap.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

class CVHttpRequestBase {
 public:
  CVHttpRequestBase() = default;
  CVHttpRequestBase(const CVHttpRequestBase&) = delete;
  CVHttpRequestBase& operator=(const CVHttpRequestBase&) = delete;
  virtual ~CVHttpRequestBase() = default;

  // Sets host, port and path and the default headers; 0 when the URL has no host.
  int SetUrl(const CVString& url);
  // Splits a URL; the scheme is what comes before the first ":" ("HTTP" when there is none).
  static int ParseUrl(const CVString& url, CVString& scheme, CVString& host, int& port, CVString& path);
  void SetHeader(const CVString& name, const CVString& value);
  int GetHeader(const CVString& name, CVString& value) const;

  virtual int GetLength() = 0;  // bytes of the whole request; -1 when it cannot be produced
  // Up to `size` request bytes from `offset`: the count, 0 at the end, -1 on bad arguments or an
  // unreadable file part.
  virtual int ReadData(char* buffer, int offset, int size) = 0;
  virtual CVHttpRequestBase* Clone() const = 0;

  const CVString& GetHost() const { return m_host; }
  int GetPort() const { return m_port; }
  const CVString& GetPath() const { return m_path; }
  const CVString& GetMethod() const { return m_method; }
  const CVString& GetScheme() const { return m_scheme; }
  const std::string& ComposeHeader();  // the header block as sent
  // No CR, LF or NUL in the path or in a header's name or value.
  bool IsWireSafe() const;

 protected:
  void CopyBaseTo(CVHttpRequestBase& other) const;

  CVString m_host;
  int m_port = 80;
  CVString m_path;
  CVString m_method;
  CVString m_scheme;
  CVMapStringToString m_headers{10};
  std::string m_composed;
};

class CVHttpGet : public CVHttpRequestBase {
 public:
  CVHttpGet() { m_method = CVString(u"GET"); }
  int GetLength() override;
  int ReadData(char* buffer, int offset, int size) override;
  CVHttpRequestBase* Clone() const override;
};

class CVHttpPost : public CVHttpRequestBase {
 public:
  struct BinDataInfo {
    int length = 0;
    std::vector<char> data;  // empty for a file part
    CVString filePath;
    CVString contentType;
    std::string header;  // built with the body
    bool isFile = false;
  };

  CVHttpPost() { m_method = CVString(u"POST"); }
  ~CVHttpPost() override;

  void AddFormField(const CVString& name, const CVString& value);
  int AddFile(const CVString& name, const CVString& filePath, const CVString& contentType);
  void AddData(const CVString& name, const void* bytes, int length);
  int BuildBody();

  int GetLength() override;
  int ReadData(char* buffer, int offset, int size) override;
  CVHttpRequestBase* Clone() const override;

  static const char kBoundary[];

 private:
  void RemovePart(const CVString& name);
  void SetMultipartType();
  bool HasParts() const { return m_parts.GetCount() > 0; }

  int m_bodyLength = -1;
  CVMapStringToString m_fields{10};
  std::string m_body;
  CVMapStringToPtr m_parts{10};
  std::vector<BinDataInfo*> m_order;  // the parts in the order they are sent
  std::string m_closing;
};

}  // namespace _tolvan_vi
