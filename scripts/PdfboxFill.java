// Fills a form as a server does with Apache PDFBox 2.0 (Debian's
// libpdfbox2-java), the flag NeedAppearances set to false so that PDFBox
// draws every look itself: java -cp <pdfbox2, fontbox2, commons-logging>
// scripts/PdfboxFill.java IN OUT NAME=VALUE...
import java.io.File;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;

public class PdfboxFill {
  public static void main(String[] args) throws Exception {
    try (PDDocument document = PDDocument.load(new File(args[0]))) {
      PDAcroForm form = document.getDocumentCatalog().getAcroForm();
      form.setNeedAppearances(false);
      for (int i = 2; i < args.length; ++i) {
        String[] pair = args[i].split("=", 2);
        form.getField(pair[0]).setValue(pair[1]);
      }
      document.save(args[1]);
    }
  }
}
